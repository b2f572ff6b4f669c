#include "data/client_signals.h"

#include <signal.h>

#include <array>
#include <mutex>

#include "data/fb_api.h"

namespace orgtree {

namespace {

constexpr std::array kKeptSignals{SIGINT, SIGTERM};

// The client installs its signal handlers on the first call that enters its
// dispatcher, and an attach without a file name enters it and is refused at
// once, before any provider is asked.
void LetTheClientInstallItsHandlers() {
  Firebird::IStatus* raw = fb::Master()->getStatus();
  Firebird::CheckStatusWrapper status(raw);
  {
    const fb::Ref<Firebird::IProvider> dispatcher(fb::Master()->getDispatcher());
    const fb::Ref<Firebird::IAttachment> none(
        dispatcher->attachDatabase(&status, nullptr, 0, nullptr));
  }
  raw->dispose();
}

void KeepThemOnce() {
  std::array<struct sigaction, kKeptSignals.size()> previous{};
  for (std::size_t i = 0; i < kKeptSignals.size(); ++i)
    sigaction(kKeptSignals[i], nullptr, &previous[i]);
  LetTheClientInstallItsHandlers();
  for (std::size_t i = 0; i < kKeptSignals.size(); ++i)
    sigaction(kKeptSignals[i], &previous[i], nullptr);
}

}  // namespace

void KeepHostSignals() {
  static std::once_flag once;
  std::call_once(once, KeepThemOnce);
}

}  // namespace orgtree
