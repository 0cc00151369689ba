/*
 * Constructing or destroying a SleepBlock here does nothing: both are defaulted.
 */
#include "SleepBlock.h"

namespace qs {

SleepBlock::SleepBlock() = default;
SleepBlock::~SleepBlock() = default;

}  // namespace qs
