// What the main menu's "praise" and "email" buttons ask of the host
// activity: the store page, and a feedback e-mail to supportEmailAddress.
#pragma once

// Opens the store page ("openPlayStroreUrl" ()V on hostActivityClass).
void praiseHost();

// Opens the mail composer ("sendMail" on hostActivityClass) with
// supportEmailAddress, subject "[Android]Melkey" and an empty body.
void emailHost();

// The same on another host class; the two above use hostActivityClass.
void praiseHost(const char* hostClass);
void emailHost(const char* hostClass);
