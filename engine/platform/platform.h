#pragma once
// What the game asks of the device: screen, frame rate, cursor, network, device facts, links and
// quitting. The headless implementation records every request so tests can read it.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Three-valued, as phones report it.
enum class NetworkReachability { NotReachable = 0, ViaCarrier = 1, ViaLocalArea = 2 };

// A day of the calendar, as the device's clock names it.
struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
    // Days since 1970-01-01 (negative before it).
    int64_t DayNumber() const;
    // True for a date that the calendar has (2024-02-29 yes, 2023-02-29 no), years 1..9999.
    bool Valid() const;
};

class Platform {
public:
    virtual ~Platform() = default;
    // The screen's native size, pixels.
    virtual int NativeWidth() const = 0;
    virtual int NativeHeight() const = 0;
    // The current rendering resolution, pixels.
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // Sets the rendering resolution, pixels.
    virtual void SetResolution(int width, int height, bool fullScreen) = 0;
    // Frames per second asked for; -1 means the platform's default.
    virtual int TargetFrameRate() const = 0;
    virtual void SetTargetFrameRate(int fps) = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual bool CursorVisible() const = 0;
    virtual void SetCursorLocked(bool locked) = 0;
    virtual bool CursorLocked() const = 0;
    virtual NetworkReachability Reachability() const = 0;
    virtual std::string DeviceModel() const = 0;
    // Installed memory, megabytes.
    virtual int SystemMemoryMB() const = 0;
    // The Android build's SDK level (the system's API version number).
    virtual int AndroidSdkLevel() const = 0;
    // Opens a link with the system's handler, never through a shell.
    virtual void OpenURL(const std::string& url) = 0;
    // Asks the application to end after this frame.
    virtual void Quit() = 0;
    virtual bool QuitRequested() const = 0;
    // Today's date in the device's local time.
    virtual CalendarDate Today() const;
};

// A platform with no device behind it: answers from settable values and records requests.
class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform(int nativeWidth = 1080, int nativeHeight = 2400)
        : nativeW_(nativeWidth), nativeH_(nativeHeight), w_(nativeWidth), h_(nativeHeight) {}

    int NativeWidth() const override { return nativeW_; }
    int NativeHeight() const override { return nativeH_; }
    int ScreenWidth() const override { return w_; }
    int ScreenHeight() const override { return h_; }
    void SetResolution(int width, int height, bool fullScreen) override;
    int TargetFrameRate() const override { return fps_; }
    void SetTargetFrameRate(int fps) override { fps_ = fps; }
    void SetCursorVisible(bool v) override { cursorVisible_ = v; }
    bool CursorVisible() const override { return cursorVisible_; }
    void SetCursorLocked(bool l) override { cursorLocked_ = l; }
    bool CursorLocked() const override { return cursorLocked_; }
    NetworkReachability Reachability() const override { return reach_; }
    void SetReachability(NetworkReachability r) { reach_ = r; }
    std::string DeviceModel() const override { return model_; }
    void SetDeviceModel(std::string m) { model_ = std::move(m); }
    int SystemMemoryMB() const override { return memoryMB_; }
    void SetSystemMemoryMB(int mb) { memoryMB_ = mb; }
    int AndroidSdkLevel() const override { return sdkLevel_; }
    void SetAndroidSdkLevel(int level) { sdkLevel_ = level; }
    void OpenURL(const std::string& url) override { openedUrls.push_back(url); }
    void Quit() override { quit_ = true; }
    bool QuitRequested() const override { return quit_; }
    // A fixed date, not the machine's, so that runs repeat; set it to move the calendar.
    CalendarDate Today() const override { return today_; }
    void SetToday(CalendarDate d) { today_ = d; }

    // Every resolution set, in order.
    struct ResolutionRequest {
        int width, height;
        bool fullScreen;
    };
    std::vector<ResolutionRequest> resolutionRequests;
    std::vector<std::string> openedUrls;

private:
    int nativeW_, nativeH_, w_, h_;
    int fps_ = -1;
    bool cursorVisible_ = true, cursorLocked_ = false, quit_ = false;
    NetworkReachability reach_ = NetworkReachability::ViaLocalArea;
    std::string model_ = "headless";
    int memoryMB_ = 4096;
    CalendarDate today_{2025, 1, 1};
    int sdkLevel_ = 34;
};

}  // namespace engine
