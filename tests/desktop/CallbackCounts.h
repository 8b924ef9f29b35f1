// What the MIDI device callbacks allocate and lock, counted on their own
// threads (MidiInput::inDeviceCallback): the program that links
// CallbackCounts.cpp counts every operator new and every pthread mutex lock.
#pragma once

namespace desktoptest {

long callbackAllocations();
long callbackLocks();

}  // namespace desktoptest
