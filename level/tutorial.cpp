/*
 * Runs steps from one shared list of hooks, each tutorial behind its own flag in Utils. The End
 * methods clear that flag, after which requests for the tutorial's steps do nothing.
 */
#include "level/tutorial.h"

#include "core/utils.h"
#include "engine/scene/range_checks.h"

IC_REGISTER(Tutorial, t) {
    t.Field("tutorialEvents", &Tutorial::tutorialEvents);
    t.Op("StartTutorial1", &Tutorial::StartTutorial1);
    t.Op("StartTutorial2", &Tutorial::StartTutorial2);
    t.Op("TutorialFunctions", &Tutorial::TutorialFunctions);
    t.Op("TutorialFunctions2", &Tutorial::TutorialFunctions2);
    t.Op("EndTutorial", &Tutorial::EndTutorial);
    t.Op("EndTutorial2", &Tutorial::EndTutorial2);
}

void Tutorial::StartTutorial1() {
    TutorialFunctions(0);
}

void Tutorial::StartTutorial2() {
    TutorialFunctions2(5);
}

void Tutorial::TutorialFunctions(int index) {
    if (Utils::IsTutorial(world()))
        engine::ElementAt(tutorialEvents, index, "tutorialEvents").Invoke();
}

void Tutorial::TutorialFunctions2(int index) {
    // The index counts from the start of the shared list, so the step after the opener at 5 is 6,
    // not 1.
    if (Utils::IsTutorial2(world()))
        engine::ElementAt(tutorialEvents, index, "tutorialEvents").Invoke();
}

void Tutorial::EndTutorial() {
    Utils::IsTutorial(world(), false);
}

void Tutorial::EndTutorial2() {
    Utils::IsTutorial2(world(), false);
}
