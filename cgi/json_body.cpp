#include "json_body.h"

#include "request_environment.h"

#include <cstdio>
#include <string>

JsonTree readJsonBody()
{
    RequestEnvironment &request = requestEnvironment();
    // Capped before anything is read: the length is the client's word.
    if (request.contentLength <= 0 || request.contentLength > CGI_JSON_BODY_LEN)
        return JsonTree();
    std::string text(size_t(request.contentLength), '\0');
    text.resize(request.body.read(text.data(), text.size()));
    return JsonTree(cJSON_Parse(text.c_str()));
}

// The text belongs to the tree and is gone with it.
const char *jsonText(const cJSON *object, const char *key)
{
    const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : nullptr;
}
