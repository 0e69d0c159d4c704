// Where a drive lives when the machine options name no folder for it, and
// the making of that folder.
#pragma once

#include <string>

// $XDG_STATE_HOME/zyntraplex/drives/L when that is an absolute path, else
// ~/.local/state/zyntraplex/drives/L; empty when neither is known. Either
// argument may be null (not set).
std::string DefaultDriveFolder(char letter, const char* xdgStateHome, const char* home);

// Makes the folder and any missing folder above it (for the user only).
// True when the folder is there afterwards.
bool MakeFolders(const std::string& path);
