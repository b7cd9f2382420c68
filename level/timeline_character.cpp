#include "level/timeline_character.h"

#include "core/utils.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/scene_object.h"

IC_REGISTER(TimelineCharacter, t) {
    t.Field("characters", &TimelineCharacter::characters);
}

// The other models are left as they are: the cutscene's scene data keeps them off.
void TimelineCharacter::OnEnable() {
    engine::ElementAt(characters, Utils::SelectedCharacterIndex(world()), "characters")
        ->SetActive(true);
}
