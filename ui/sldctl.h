// The slider: a platform scroll bar valued 0 to 1000 (500 at creation),
// vertical while its box is taller than wide. Line and page requests only
// tell the script which part was hit ("part"); the script sets the new
// "value". Thumb tracking moves the thumb itself.
#pragma once

void sliderInit();
