#pragma once

// The session lives with the engine, so that the plug-in exports clips through it too.
#include "../../src/engine/OfflineSession.h"
