// The component that shows a sprite library's entry on its object's renderer.

#include "platform/sprites.h"

namespace sc {

// Replaces the whole library and shows the current category and label from it at once.
void SpriteLibraryComponent::setLibrary(SpriteLibrary library) {
    library_ = std::move(library);
    refresh();
}

Status SpriteLibraryComponent::load(std::string_view path) {
    auto lib = SpriteLibrary::load(path);
    // A failed load returns before setLibrary, so the component keeps the library and the sprite
    // it had.
    if (!lib) {
        return lib.status();
    }
    setLibrary(std::move(lib).value());
    return Status::ok();
}

void SpriteLibraryComponent::setCategoryAndLabel(std::string category, std::string label) {
    category_ = std::move(category);
    label_ = std::move(label);
    refresh();
}

// Leaves the renderer's current sprite in place when the entry is not found or its image fails to
// load.
void SpriteLibraryComponent::refresh() {
    if (!library_) {
        return;
    }
    if (auto* r = gameObject().getComponent<SpriteRenderer>()) {
        if (auto s = library_->getSprite(category_, label_)) {
            r->setSprite(std::move(s));
        }
    }
}

}  // namespace sc
