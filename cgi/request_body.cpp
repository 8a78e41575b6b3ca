#include "request_body.h"

#include <algorithm>

size_t RequestBody::read(char *buffer, size_t size)
{
    size_t want = size_t(std::min<int64_t>(int64_t(size), mLeft));
    size_t got = want > 0 ? fread(buffer, 1, want, mInput) : 0;
    mLeft = got < want ? 0 : mLeft - int64_t(got);
    return got;
}

void RequestBody::discard()
{
    char chunk[16384];
    while (mLeft > 0 && read(chunk, sizeof chunk) > 0) {
    }
}
