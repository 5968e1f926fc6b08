// The device the stand-in pretends to be: interface idiom, main-screen bounds in points, content
// scale, system version, status-bar orientation, hardware model text and network reachability.
// Tests and the windowed back end set it; the shell reads it. Any thread (copies under a lock).
#pragma once

#include <string>

enum class DeviceIdiom { kPhone = 0, kPad = 1 };
enum class Reachability { kNone, kWifi, kMobile };

struct DeviceProfile {
    DeviceIdiom idiom = DeviceIdiom::kPhone;
    // Main-screen bounds in points, as the platform reports them (either side may be the longer).
    float screenWidth = 568;
    float screenHeight = 320;
    float screenScale = 2.0f;  // pixels per point
    std::string systemVersion = "9.0";
    int statusBarOrientation = 3;  // 3 landscape right, 4 landscape left
    std::string machine;           // "hw.machine"; the kernel's machine name by default
    Reachability reachability = Reachability::kWifi;

    float longerSide() const { return screenWidth > screenHeight ? screenWidth : screenHeight; }
    float shorterSide() const { return screenWidth > screenHeight ? screenHeight : screenWidth; }
    // The system version read as a number ("8.1.2" gives 8.1; not a number gives 0).
    double systemVersionNumber() const;
};

// The current profile. Before any setDeviceProfile: a landscape phone of 568 by 320 points at scale
// 2, system 9.0, the kernel's machine name, and Wi-Fi when an interface other than loopback is up.
DeviceProfile deviceProfile();
void setDeviceProfile(const DeviceProfile& profile);
