#pragma once
// The faint line that joins a trail piece to the piece of the same long note
// that fell just before it, so the trail reads as one stream rather than a
// scatter of dots. The line hangs on a child of the piece, drawn upright
// (pieces spin), and is stretched every frame over the gap between the two;
// it goes when the piece ahead is caught or missed. It is set after every
// physics step, so a piece shows its line from the step it leaves in.
//
// The line's sprite is twice as tall as the line: its upper half is empty and
// its lower half the line, so drawn centred on the piece it runs down from it.

#include <cstdint>

#include "notes/falling.h"
#include "platform/engine.h"

namespace sc {

class TrailStreak : public Component {
public:
    Ref<SpriteRenderer> line;  // the child's renderer
    Ref<Falling> ahead;        // set when the piece leaves; none for a note's first piece

    // The line's length now, in world units; 0 while it is not shown.
    float length() const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void stretch();
    std::uint64_t stepHandler_ = 0;
};

}  // namespace sc
