// The advert service slot. The built-in service has no advert network behind
// it, so nothing is ever ready and showing does nothing.

#include "platform/ads.h"

namespace sc {

namespace {

std::unique_ptr<AdService>& installed() {
    static std::unique_ptr<AdService> s;
    return s;
}

}  // namespace

AdService& Ads::service() {
    static AdService none;
    auto& s = installed();
    return s ? *s : none;
}

void Ads::install(std::unique_ptr<AdService> service) { installed() = std::move(service); }

}  // namespace sc
