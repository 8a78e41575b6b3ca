/*
 * Holds the process-wide profile record, starting at profile 1 and unarmed.
 */
#include "profile_select.h"

namespace {
ProfileSelect profileSelect = {1, 0};
}

ProfileSelect *getProfileSelect() { return &profileSelect; }
