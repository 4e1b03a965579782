#include "ZEL40ScreenSet.h"

namespace zel40 {

namespace {

// Each window joins here as it is built (Offers() and its Create...()).
class TScreenSet : public TZel40Windows {
};

} // namespace

std::unique_ptr<TZel40Windows> CreateZel40Windows() { return std::make_unique<TScreenSet>(); }

} // namespace zel40
