#pragma once

// Qt 6.4 reports every Qt Quick item as enabled to assistive technology, so a greyed control (the settings
// button while recording) reads as one that works. Installed once, before the window's items are first
// asked for, this gives each item's accessible interface the disabled state of a disabled item. Newer Qt
// reports it by itself; then this changes nothing.
void reportDisabledItems();
