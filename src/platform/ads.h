#pragma once
// The advert mediation service: rewarded video and the age-restricted flag.
// The service is installed on the engine (Engine::services().ads). Its
// operations come with the rewarded adverts.

namespace sc::Ads {

class Service {
public:
    virtual ~Service() = default;
};

}  // namespace sc::Ads
