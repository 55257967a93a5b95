// The host's Windows surface for the client's code: one include for the common rooms.
#pragma once

#include "host/base/codepage.h"
#include "host/base/colour.h"
#include "host/base/cstring.h"
#include "host/base/error.h"
#include "host/base/geometry.h"
#include "host/base/handle.h"
#include "host/base/strings.h"
#include "host/base/time.h"
#include "host/base/types.h"
#include "host/sys/crt.h"
#include "host/sys/process.h"
#include "host/sys/sync.h"
