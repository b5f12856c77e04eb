// The frames' part of the module's started period: the component URL patterns (registered
// with the dialog framework's creators at every start, also in the help-id generation run),
// the application dispatcher (made outside that run) and their end at module shutdown, so a
// later start registers the patterns once more instead of appending them again.
#pragma once

void TwFramesRegisterFactories();
void TwFramesStart();
void TwFramesExit();
// Hooks the three into the module start; the library's entry points call it first.
void TwInstallFramesHooks();
