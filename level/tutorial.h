#pragma once
// The two first-run tutorials of the main menu. The steps themselves are scene data; this only
// lets a step run while its tutorial is still to be shown, and remembers when it is done.
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

class Tutorial : public engine::Behaviour {
    IC_BEHAVIOUR(Tutorial)
public:
    // The steps; entry 0 opens the first tutorial, entry 5 the second.
    std::vector<engine::EventHook> tutorialEvents;

    void StartTutorial1();
    void StartTutorial2();
    // Runs step `index` of the first tutorial unless it is done.
    void TutorialFunctions(int index);
    // Runs step `index` of the second tutorial unless it is done.
    void TutorialFunctions2(int index);
    // The first tutorial is done for good.
    void EndTutorial();
    // The second tutorial is done for good.
    void EndTutorial2();
};
