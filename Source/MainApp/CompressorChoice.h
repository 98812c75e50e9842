#pragma once
// Makes the recording ask for its compressor in a dialog (while a person can
// see the screen); without it the default compressor is taken unasked.
void UseCompressorDialog();
