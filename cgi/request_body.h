// The request body on standard input: CONTENT_LENGTH bytes, never more. The layer and
// the program read what they need; what they leave is read and dropped before the
// answer, since a web server that finds the body unread when the program has answered
// resets the connection, and the browser then shows the reset, not the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class RequestBody {
public:
    RequestBody() = default;
    RequestBody(FILE *input, int64_t length) : mInput(input), mLeft(length > 0 ? length : 0) {}

    // The next byte, or -1 at the end of the body (or of the input).
    int readByte()
    {
        if (mLeft <= 0)
            return -1;
        int c = getc_unlocked(mInput);
        if (c == EOF) {
            mLeft = 0;
            return -1;
        }
        --mLeft;
        return c;
    }
    // Up to size bytes; fewer at the end of the body (or of the input).
    size_t read(char *buffer, size_t size);
    // Reads what is left of the body and drops it.
    void discard();
    // The bytes not read yet.
    int64_t left() const { return mLeft; }

private:
    FILE *mInput = stdin;
    int64_t mLeft = 0;
};
