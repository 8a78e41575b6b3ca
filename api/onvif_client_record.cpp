/*
 * Creates and frees the camera record together with the digest state it owns. Both blocks come
 * zeroed from calloc, so the challenge strings start as null pointers and a record that never
 * saved a challenge can be destroyed like any other.
 */
#include <cstdlib>

#include "httpda.h"
#include "onvif_client_api.h"

OnvifClient *createOnvifClient()
{
    OnvifClient *client = static_cast<OnvifClient *>(calloc(1, sizeof(OnvifClient)));
    if (!client)
        return nullptr;
    client->digestInfo = static_cast<http_da_info *>(calloc(1, sizeof(http_da_info)));
    if (!client->digestInfo) {
        free(client);
        return nullptr;
    }
    return client;
}

void destroyOnvifClient(OnvifClient **client)
{
    if (!client || !*client)
        return;
    if ((*client)->digestInfo) {
        // This frees only the strings inside, so the struct itself needs the free that follows.
        onvifDigestInfoRelease((*client)->digestInfo);
        free((*client)->digestInfo);
    }
    (*client)->digestSaved = 0;
    free(*client);
    *client = nullptr;
}

void onvifDigestInfoRelease(http_da_info *info)
{
    if (!info)
        return;
    char **strings[] = {&info->authrealm, &info->userid, &info->passwd, &info->nonce,
                        &info->opaque,    &info->qop,    &info->alg};
    // Going through the members' addresses lets the loop null each pointer, so a repeated release
    // frees nothing twice.
    for (char **text : strings) {
        free(*text);
        *text = nullptr;
    }
}
