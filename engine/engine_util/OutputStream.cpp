/*
 * Defines the stream's destructor, which adds no cleanup of its own.
 */
#include "engine_util/OutputStream.h"

OutputStream::~OutputStream() = default;
