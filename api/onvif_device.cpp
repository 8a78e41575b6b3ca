// Device service requests: capabilities (service addresses), device
// information and the camera's clock.
#include <cstdlib>
#include <cstring>

#include "onvif_address.h"
#include "onvif_client_api.h"
#include "onvif_soap.h"
#include "safe_strncpy.h"

namespace {

enum { ONVIF_RAW_ELEMENT_LEN = 1024 };

// Builds a URL from the host and port the user logged in with. It serves the addresses that are
// not read from the camera's answer: the first device service call, the thermal service and the
// vendor extension.
void formLoginAddress(char *out, size_t size, const SavedDevice &login, const char *path)
{
    onvifFormatAddress(out, size, login.ip, login.port, path);
}

// Some cameras put DeviceIO where the parser does not expect it; read its
// VideoSources from the unparsed extension elements.
void readRawVideoSources(OnvifClient *client, const tt__CapabilitiesExtension *extension)
{
    // The first element with a complete VideoSources value wins and ends the search. When none has
    // one, ioCount keeps the value it had before.
    for (int i = 0; i < extension->__size; i++) {
        char element[ONVIF_RAW_ELEMENT_LEN];
        if (!safeCopyField(element, extension->__any[i]))
            continue;
        // The match is literal: the tag has to carry the tt prefix and no attributes, or the
        // element is passed over.
        const char *deviceIo = strstr(element, "<tt:DeviceIO>");
        if (!deviceIo) {
            KBD_LOG_INFO("DeviceIO node not found \n");
            continue;
        }
        // Searching from the DeviceIO tag onwards ignores a VideoSources tag that stands earlier
        // in the element.
        const char *sources = strstr(deviceIo, "<tt:VideoSources>");
        if (!sources) {
            KBD_LOG_INFO("VideoSources node not found \n");
            continue;
        }
        KBD_LOG_INFO("videoSourcesNode : %s \r\n", sources);
        // For "<tt:VideoSources>4</tt:VideoSources>" value points at the 4, end at the closing
        // tag, length is 1 and ioCount becomes 4.
        const char *value = sources + strlen("<tt:VideoSources>");
        const char *end = strstr(value, "</tt:VideoSources>");
        if (!end) {
            KBD_LOG_INFO("Failed to extract VideoSources value \n");
            continue;
        }
        char number[16] = {0};
        size_t length = static_cast<size_t>(end - value);
        // Copies at most 15 characters, so the last byte of the zeroed array remains as the
        // terminator atoi needs.
        memcpy(number, value, length < sizeof number - 1 ? length : sizeof number - 1);
        KBD_LOG_INFO("value : %s \r\n", number);
        client->ioCount = atoi(number);
        return;
    }
}

// Copies a block's XAddr into its member; true when the answer held the block.
bool keepServiceAddress(char (&member)[ONVIF_TEXT_LEN], const tt__ServiceAddress *block)
{
    if (!block)
        return false;
    // A block without an XAddr still counts as present; the member then keeps its earlier text.
    if (block->XAddr)
        safeCopyField(member, block->XAddr);
    return true;
}

// An element the camera left out does not erase what the record already holds.
void copyWhenPresent(char (&member)[ONVIF_TEXT_LEN], const char *value)
{
    if (value)
        safeCopyField(member, value);
}

// Date and time are taken separately, so an answer with only one of them updates that one and
// leaves the other as it was.
void keepClock(OnvifClockDate *date, OnvifClockTime *time, const tt__DateTime *value)
{
    if (!value)
        return;
    if (value->Date)
        *date = {value->Date->Year, value->Date->Month, value->Date->Day};
    if (value->Time)
        *time = {value->Time->Hour, value->Time->Minute, value->Time->Second};
}

void logClock(const OnvifClockDate &date, const OnvifClockTime &time)
{
    KBD_LOG_INFO("year        = %d\n", date.year);
    KBD_LOG_INFO("month       = %d\n", date.month);
    KBD_LOG_INFO("day         = %d\n", date.day);
    KBD_LOG_INFO("hour        = %d\n", time.hour);
    KBD_LOG_INFO("minute      = %d\n", time.minute);
    KBD_LOG_INFO("second      = %d\n", time.second);
}

} // namespace

// Asks the device service for all capabilities and stores the service addresses the other requests
// are sent to. It has to run before them: the device requests below post to deviceXaddr, and PTZ,
// media and imaging requests return -2 while their address is empty. The steps are call, copy,
// device fallback, source count, then host correction.
int32_t onvifGetCapabilities(OnvifClient *client)
{
    if (!client)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    const SavedDevice &login = client->login;
    char deviceService[ONVIF_TEXT_LEN];
    formLoginAddress(deviceService, sizeof deviceService, login, "onvif/device_service");
    // Formed from the login before the call, so it is set even when the call fails.
    formLoginAddress(client->thermalXaddr, sizeof client->thermalXaddr, login, "onvif/calorview");

    _tds__GetCapabilities query;
    soap_default__tds__GetCapabilities(request.context(), &query);
    enum tt__CapabilityCategory all = tt__CapabilityCategory__All;
    query.__sizeCategory = 1;
    // The query holds only a pointer to this local, which therefore has to stay alive until
    // request.run has returned.
    query.Category = &all;
    _tds__GetCapabilitiesResponse answer;
    soap_default__tds__GetCapabilitiesResponse(request.context(), &answer);
    // The call is passed as a lambda, not as a finished result, so that run can issue it again;
    // retried() tells the two cases apart for the log.
    int result = request.run([&] {
        return soap_call___tds__GetCapabilities(request.context(), deviceService, nullptr, &query, answer);
    });
    if (result != SOAP_OK) {
        KBD_LOG_ERR("%s", request.retried() ? "username password 401\n" : "digest 401\n");
        ONVIF_LOG_CALL_ERROR(request, "soap_call___tds__GetCapabilities");
        return request.error();
    }

    const tt__Capabilities *capabilities = answer.Capabilities;
    // These flags record which blocks this answer held. The address members cannot tell that,
    // since they may still hold text from an earlier call.
    bool hasDevice = false, hasEvents = false, hasImaging = false, hasMedia = false, hasPtz = false;
    if (capabilities) {
        hasDevice = keepServiceAddress(client->deviceXaddr, capabilities->Device);
        hasEvents = keepServiceAddress(client->eventsXaddr, capabilities->Events);
        hasImaging = keepServiceAddress(client->imagingXaddr, capabilities->Imaging);
        hasMedia = keepServiceAddress(client->mediaXaddr, capabilities->Media);
        hasPtz = keepServiceAddress(client->ptzXaddr, capabilities->PTZ);
    }
    // Falls back to the address that has just answered, so deviceXaddr is filled before the host
    // comparison below and for later device requests.
    if (!hasDevice || !client->deviceXaddr[0])
        safeCopyField(client->deviceXaddr, deviceService);

    if (capabilities && capabilities->Extension) {
        // The parsed DeviceIO block is preferred; the raw text is searched only when the parser
        // delivered none.
        if (capabilities->Extension->DeviceIO) {
            client->ioCount = capabilities->Extension->DeviceIO->VideoSources;
        } else {
            KBD_LOG_INFO("DeviceIO no exsit \r\n");
            readRawVideoSources(client, capabilities->Extension);
        }
        // More than one video source marks the device as a recorder: 4 sources set the flag, while
        // 1 leaves it as it was.
        if (client->ioCount > 1) {
            KBD_LOG_INFO("nvrDev \r\n");
            client->nvrDevice = 1;
        }
    }

    // A camera that reports its services under another host (NAT, a second
    // interface) is reached at the address and port the user gave.
    if (!onvifAddressMatchesCamera(client->deviceXaddr, login.ip, login.port)) {
        KBD_LOG_INFO("============= The device is in different network, fix address. =============\n");
        // The device address alone decides for all five services, but only those present in this
        // answer are rewritten. With login port 8080, a device address that names no port parses
        // as 80 and fails the match, so each present address gets the login host and port and
        // keeps its own path.
        struct {
            bool present;
            char *address;
        } services[] = {{hasDevice, client->deviceXaddr},
                        {hasEvents, client->eventsXaddr},
                        {hasImaging, client->imagingXaddr},
                        {hasMedia, client->mediaXaddr},
                        {hasPtz, client->ptzXaddr}};
        for (auto &service : services)
            if (service.present)
                onvifRewriteXaddr(service.address, login.ip, login.port);
    }

    // Built straight from the login, so it needs no host correction and can come after that step.
    if (client->extensionStatus == ONVIF_EXTENSION_ENABLED)
        formLoginAddress(client->extensionXaddr, sizeof client->extensionXaddr, login, "onvif/onvif_ext");

    KBD_LOG_INFO("============= Recvice GetCapabilities: =============\n");
    KBD_LOG_INFO("deviceXaddr    = %s\n", client->deviceXaddr);
    KBD_LOG_INFO("eventsXaddr    = %s\n", client->eventsXaddr);
    KBD_LOG_INFO("imagingXaddr   = %s\n", client->imagingXaddr);
    KBD_LOG_INFO("mediaXaddr     = %s\n", client->mediaXaddr);
    KBD_LOG_INFO("ptzXaddr       = %s\n", client->ptzXaddr);
    KBD_LOG_INFO("ioCount        = %d \r\n", client->ioCount);
    KBD_LOG_INFO("\n");
    return 0;
}

// Reads the identity texts from the service at deviceXaddr, so onvifGetCapabilities has to have
// filled that address first. The answer's strings belong to the request's SOAP context, so they
// are copied into the record while the request is still alive.
int32_t onvifGetDeviceInfomation(OnvifClient *client)
{
    if (!client)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    _tds__GetDeviceInformation query;
    soap_default__tds__GetDeviceInformation(request.context(), &query);
    _tds__GetDeviceInformationResponse answer;
    soap_default__tds__GetDeviceInformationResponse(request.context(), &answer);
    // A failed call leaves the method here, before any copy, so the record keeps its earlier
    // texts.
    ONVIF_CALL_OR_RETURN(request, "soap_call___tds__GetDeviceInformation",
                         soap_call___tds__GetDeviceInformation(request.context(), client->deviceXaddr, nullptr,
                                                               &query, answer));
    copyWhenPresent(client->manufacturer, answer.Manufacturer);
    copyWhenPresent(client->model, answer.Model);
    copyWhenPresent(client->serialNumber, answer.SerialNumber);
    copyWhenPresent(client->hardware, answer.HardwareId);
    copyWhenPresent(client->firmware, answer.FirmwareVersion);
    KBD_LOG_INFO("============= Recvice GetDeviceInformation: =============\n");
    // The tests look at the answer, not at the record, so a text kept from an earlier call is not
    // logged as newly received.
    if (answer.Manufacturer)
        KBD_LOG_INFO("manufacturer     = %s\n", client->manufacturer);
    if (answer.Model)
        KBD_LOG_INFO("model            = %s\n", client->model);
    if (answer.SerialNumber)
        KBD_LOG_INFO("serial number    = %s\n", client->serialNumber);
    if (answer.HardwareId)
        KBD_LOG_INFO("hardware         = %s\n", client->hardware);
    if (answer.FirmwareVersion)
        KBD_LOG_INFO("firmware         = %s\n", client->firmware);
    KBD_LOG_INFO("\n");
    return 0;
}

// Stores the camera's local and UTC clocks as two separate sets of numbers, just as sent, with no
// conversion between them. Like the request above it posts to deviceXaddr and depends on
// onvifGetCapabilities.
int32_t onvifGetSystemDateAndTime(OnvifClient *client)
{
    if (!client)
        return -1;
    OnvifRequest request(client);
    ONVIF_REQUIRE_CONTEXT(request);
    _tds__GetSystemDateAndTime query;
    soap_default__tds__GetSystemDateAndTime(request.context(), &query);
    _tds__GetSystemDateAndTimeResponse answer;
    soap_default__tds__GetSystemDateAndTimeResponse(request.context(), &answer);
    ONVIF_CALL_OR_RETURN(request, "soap_call___tds__GetSystemDateAndTime",
                         soap_call___tds__GetSystemDateAndTime(request.context(), client->deviceXaddr, nullptr,
                                                               &query, answer));
    // Each level of the answer may be absent: the block is tested here, the two clocks and their
    // date and time parts in keepClock.
    if (answer.SystemDateAndTime) {
        keepClock(&client->localDate, &client->localTime, answer.SystemDateAndTime->LocalDateTime);
        keepClock(&client->utcDate, &client->utcTime, answer.SystemDateAndTime->UTCDateTime);
    }
    KBD_LOG_INFO("============= Recvice GetSystemDateAndTime: =============\n");
    KBD_LOG_INFO("UTC Date And Time\n");
    // Logs the record rather than the answer, so a clock the camera did not send shows its earlier
    // values, or zeros in a new record.
    logClock(client->utcDate, client->utcTime);
    KBD_LOG_INFO("Local Date And Time\n");
    logClock(client->localDate, client->localTime);
    KBD_LOG_INFO("\n");
    return 0;
}
