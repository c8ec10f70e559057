#pragma once

// The in-memory store moved to the test support library. This header keeps
// the tests that still include it by its old name building until they name
// "tests/support/MemoryRegistryStore.h" themselves; then it goes.
#include "tests/support/MemoryRegistryStore.h"
