// SIGUSR1 asks for a picture of the screen. With pictures on, its handler
// only notes the request and raises the attention flag; the picture is taken
// in the program's thread at the next checkpoint. With pictures off the
// signal is ignored, so that a stray one never ends the program.
#pragma once

// Installs the handler (wanted) or ignores the signal.
void ListenForPictureSignal(bool wanted);
// Gives the signal its default action back.
void StopListeningForPictureSignal();
// Whether a picture was asked for since the last call.
bool PictureAsked();
