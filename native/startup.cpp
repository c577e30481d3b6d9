#include "native/startup.h"
