// While the controller may be switching personality or taking the page, an
// interrupt would leave it in its boot loader: the run is short and bounded, so
// while an InterruptShield lives, Ctrl-C and termination requests are held off
// (with a word why on standard error) and a closed terminal does not end the run.
#pragma once

#include <memory>

namespace qs::cli {

class InterruptShield {
public:
    InterruptShield();
    ~InterruptShield();
    InterruptShield(const InterruptShield&) = delete;
    InterruptShield& operator=(const InterruptShield&) = delete;

    // The line written when an interrupt is refused.
    static constexpr char RefusalText[] =
        "\nquickshifter-cli: the update cannot be interrupted safely; it ends by itself within about a minute and a half\n";

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace qs::cli
