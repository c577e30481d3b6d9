/*
 * Hands the whole start to run(), which never returns.
 */
#include "native/startup.h"

int main() { corvane::native::run(); }
