#pragma once

// The transport lives with the engine, beside the session that drives it.
#include "../../src/engine/OfflineTransport.h"
