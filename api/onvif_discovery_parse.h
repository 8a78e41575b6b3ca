// Inside the ONVIF client: reading one ProbeMatch into an OnvifProbeResult.
#pragma once

#include "onvif_client_record.h"
#include "soapH.h"

// Reads the match's first address, its scopes' hardware and name, and hands the
// result to the context's callback; an answer without a usable http address is
// skipped.
void onvifProbeParse(const wsdd__ProbeMatchType *match, OnvifSearchContext *context);
