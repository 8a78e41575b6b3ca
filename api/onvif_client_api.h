// The ONVIF client: one SOAP exchange with a camera per call, on the caller's
// thread. Every request takes the camera's OnvifClient record first and returns
//   0   success,
//   -1  a missing or invalid argument, or no SOAP context could be made,
//   -2  the service address the request needs is empty,
//   otherwise the SOAP toolkit's error number (1 a sender fault, 2 a receiver
//   fault, an HTTP status such as 401, or a transport or parse error code).
// The module has no lock: two requests must not run on one record at a time.
#pragma once

#include <cstdint>

#include "onvif_client_record.h"

// Record -----------------------------------------------------------------------

// A zeroed record with an empty digest state; nullptr when out of memory.
OnvifClient *createOnvifClient();
// Frees the record and its digest state and clears *client; no-op for nullptr.
void destroyOnvifClient(OnvifClient **client);
// Frees the seven strings of a saved digest challenge; the record itself stays.
void onvifDigestInfoRelease(http_da_info *info);

// OpenSSL thread locks (no caller in the system sets them up; every request
// cleans them up) ---------------------------------------------------------------
int onvifSslThreadSetup();
void onvifSslThreadCleanup();
unsigned long onvifSslIdCallback();
void onvifSslLockCallback(int mode, int n, const char *file, int line);
struct CRYPTO_dynlock_value *onvifSslDynLockCreate(const char *file, int line);
void onvifSslDynLockLock(int mode, struct CRYPTO_dynlock_value *lock, const char *file, int line);
void onvifSslDynLockDestroy(struct CRYPTO_dynlock_value *lock, const char *file, int line);

// Device and media ---------------------------------------------------------------

int32_t onvifGetCapabilities(OnvifClient *client);
int32_t onvifGetDeviceInfomation(OnvifClient *client);
int32_t onvifGetSystemDateAndTime(OnvifClient *client);
int32_t onvifGetProfiles(OnvifClient *client);
// *profileNumber is 1-based (1 to 32).
int32_t onvifGetStreamUri(OnvifClient *client, const int32_t *profileNumber);
int32_t onvifGetOsdDisplay(OnvifClient *client);
int32_t onvifSetOsdDisplay(OnvifClient *client);
// Rewrites a 256-byte service address to ip and port, keeping its path.
int32_t onvifRewriteXaddr(char *address, const char *ip, int32_t port);

// WS-Discovery ---------------------------------------------------------------------

// Starts the detached discovery thread (multicast 239.255.255.250); 0, or -1
// when it cannot start (the context then never becomes DONE).
int32_t onvifSearchBroadcast(OnvifSearchContext *context);
// The discovery thread's body.
void *onvifSearchThread(void *context);
// Probes one address on the caller's thread.
int32_t onvifSearchUnicast(OnvifSearchContext *context, const char *ip);
int32_t onvifProbe(OnvifSearchContext *context, const char *ip);
int32_t onvifProbeNVT(OnvifSearchContext *context, const char *ip);
int32_t onvifProbeDevice(OnvifSearchContext *context, const char *ip);
