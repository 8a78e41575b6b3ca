// JSON request bodies: the layer leaves a body of any content type but form data on
// standard input, and the programs that take JSON read it here.
#pragma once

#include <cJSON.h>

#include <cstddef>
#include <memory>

enum {
    CGI_JSON_BODY_LEN = 16384, // the largest body a program without an upload takes
};

struct JsonTreeDelete {
    void operator()(cJSON *tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonTreeDelete>;

// The body parsed; empty when there is none, it is larger than CGI_JSON_BODY_LEN or
// it is no JSON.
JsonTree readJsonBody();

// The text of a member that is a JSON string; nullptr when it is missing or no string.
const char *jsonText(const cJSON *object, const char *key);
