/*
 * Pairs a name with each member of the two scene-data records, so a wave and a patch can be
 * described field by field. The names are plain strings that the compiler does not check against
 * the members, so they do not follow a renamed member.
 */
#include "level/patch.h"

void Wave::Describe(engine::RecordBuilder<Wave>& r) {
    r.Field("noOfEnemies", &Wave::noOfEnemies);
    r.Field("startDelay", &Wave::startDelay);
    r.Field("enemies", &Wave::enemies);
    r.Field("paths", &Wave::paths);
}

void Patch::Describe(engine::RecordBuilder<Patch>& r) {
    r.Field("envPatch", &Patch::envPatch);
    r.Field("roundStartDelay", &Patch::roundStartDelay);
    r.Field("cameraRotAngleSettings", &Patch::cameraRotAngleSettings);
    r.Field("playerPos", &Patch::playerPos);
    r.Field("playIntro", &Patch::playIntro);
    r.Field("waitAfterIntro", &Patch::waitAfterIntro);
    r.Field("OnIntroComplete", &Patch::OnIntroComplete);
    r.Field("playerPath", &Patch::playerPath);
    r.Field("playerPathEvents", &Patch::playerPathEvents);
    r.Field("waves", &Patch::waves);
    r.Field("waitBeforeFade", &Patch::waitBeforeFade);
    r.Field("fadeDuration", &Patch::fadeDuration);
    r.Field("waveIndex", &Patch::waveIndex);
}
