// The program's icon (a compass rose), drawn in code so every size is sharp.
#pragma once
#include <string>

#include "gui/Canvas.h"

namespace azimbra {

// Draws the icon, size x size pixels, over the background colour into canvas at (x, y).
void DrawAppIcon(CCanvas& canvas, int x, int y, int size, Rgb background);

// Makes the icon the window icon of every window of the program (after InitGui).
void InstallAppIcon();

// Writes the icon as a PNG file of size x size pixels with a transparent background.
bool SaveAppIconPng(const std::string& path, int size);

} // namespace azimbra
