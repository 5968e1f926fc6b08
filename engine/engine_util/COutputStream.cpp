/*
 * Gives the abstract file output stream its destructor.
 */
#include "engine_util/COutputStream.h"

COutputStream::~COutputStream() = default;
