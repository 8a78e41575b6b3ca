// Checks a SOAP request against the ONVIF schemas: the device, media, PTZ and
// imaging WSDLs' own schemas over the ONVIF schema, as ONVIF publishes them
// (tests/onvif/schemas/, unchanged). The outside schemas they import by web
// address come from tests/onvif/schema_stand_ins/; nothing is fetched.
#pragma once

#include <string>

namespace onvif_schema {

// Loads the schemas once; false (with the reason in *error) when they cannot be.
bool load(std::string *error);

// "" when the first element of the envelope's Body is valid against the schema
// of its namespace; otherwise what is wrong (the validator's messages, or no
// Body, or a namespace no loaded schema covers).
std::string check(const std::string &envelope);

} // namespace onvif_schema
