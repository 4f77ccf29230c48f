#pragma once
// The game's clocks. All in seconds. Game time is scaled by the time scale and
// stands still at 0; real time never stops. During a physics step, time() is
// the physics clock.

namespace sc::Time {

double time();               // seconds of game time since start
double deltaTime();          // game seconds of this frame (the step, during a step)
double unscaledDeltaTime();  // real seconds of this frame
double realtimeSinceStartup();
double fixedDeltaTime();  // seconds of game time per physics step
void setFixedDeltaTime(double seconds);
double fixedTime();  // game time of the latest physics step
bool inFixedStep();
float timeScale();
void setTimeScale(float scale);
long long frameCount();

}  // namespace sc::Time
