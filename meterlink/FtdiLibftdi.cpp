// The USB backend over libftdi, bound at run time with dlopen: without the library
// (or without access to the USB devices) the list is simply empty.
#include "FtdiBackend.h"

#include "Registry.h"
#include "Timing.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

namespace meterlink {

// Reaches USB serial chips through libftdi and libusb, both bound at run time into one shared
// function table, and presents them as a backend that lists, opens and watches devices. Listing
// and opening scan the same product ids and name a device by a location number computed from its
// bus and port path, so a number taken from a listing can be handed to an open. Opening prepares a
// library context and gives it to a device object, which owns it until it is destroyed. The
// process shares one backend, built from the settings at the first request unless another was set
// before.
std::vector<uint16_t> DefaultUsbProductIds() { return {0x6001, 0x6010, 0x6011, 0x6014, 0x6015}; }

// Words are read as hexadecimal, with or without 0x, and keep the order of their first appearance.
// "6001, 0x6015;6001 zz" gives 0x6001 and 0x6015: the repeat and the unreadable word are dropped.
// If nothing usable remains, the default ids are returned, so the result is never empty.
std::vector<uint16_t> ParseUsbProductIds(const std::string& text)
{
    std::string t = text;
    std::replace_if(t.begin(), t.end(), [](char c) { return c == ',' || c == ';'; }, ' ');
    std::istringstream in(t);
    std::vector<uint16_t> ids;
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        unsigned long v = std::strtoul(word.c_str(), &end, 16);
        // The whole word must be a number, and the range is tested before narrowing to 16 bits:
        // 60010 is refused instead of being cut to 0x0010. Duplicates are refused because List
        // scans once per id and would report the same device twice.
        if (end && *end == 0 && v > 0 && v <= 0xFFFF &&
            std::find(ids.begin(), ids.end(), v) == ids.end())
            ids.push_back(static_cast<uint16_t>(v));
    }
    return ids.empty() ? DefaultUsbProductIds() : ids;
}

namespace {

// The library functions, each looked up by name; an entry stays null when missing.
struct Lib {
    void* ftdi = nullptr;
    void* usb = nullptr;
// Declares a pointer member with the name of the library function, so that calls look like direct
// ones. The signature is written by hand and must match the library's header, since dlsym returns
// an untyped address that the compiler can't check.
#define FN(ret, name, args) ret(*name) args = nullptr;
    FN(ftdi_context*, ftdi_new, (void))
    FN(void, ftdi_free, (ftdi_context*))
    FN(int, ftdi_usb_find_all, (ftdi_context*, ftdi_device_list**, int, int))
    FN(void, ftdi_list_free, (ftdi_device_list**))
    FN(int, ftdi_usb_get_strings, (ftdi_context*, libusb_device*, char*, int, char*, int, char*, int))
    FN(int, ftdi_usb_open_dev, (ftdi_context*, libusb_device*))
    FN(int, ftdi_usb_close, (ftdi_context*))
    FN(int, ftdi_tciflush, (ftdi_context*))
    FN(int, ftdi_tcoflush, (ftdi_context*))
    FN(int, ftdi_set_baudrate, (ftdi_context*, int))
    FN(int, ftdi_set_line_property, (ftdi_context*, ftdi_bits_type, ftdi_stopbits_type, ftdi_parity_type))
    FN(int, ftdi_read_data, (ftdi_context*, unsigned char*, int))
    FN(int, ftdi_write_data, (ftdi_context*, const unsigned char*, int))
    FN(int, ftdi_set_latency_timer, (ftdi_context*, unsigned char))
    FN(int, ftdi_poll_modem_status, (ftdi_context*, unsigned short*))
    FN(int, ftdi_read_eeprom, (ftdi_context*))
    FN(int, ftdi_eeprom_decode, (ftdi_context*, int))
    FN(int, ftdi_eeprom_build, (ftdi_context*))
    FN(int, ftdi_write_eeprom, (ftdi_context*))
    FN(int, ftdi_erase_eeprom, (ftdi_context*))
    FN(int, ftdi_get_eeprom_value, (ftdi_context*, ftdi_eeprom_value, int*))
    FN(int, ftdi_set_eeprom_value, (ftdi_context*, ftdi_eeprom_value, int))
    FN(int, ftdi_eeprom_get_strings, (ftdi_context*, char*, int, char*, int, char*, int))
    FN(int, ftdi_eeprom_set_strings, (ftdi_context*, const char*, const char*, const char*))
    FN(uint8_t, libusb_get_bus_number, (libusb_device*))
    FN(int, libusb_get_port_numbers, (libusb_device*, uint8_t*, int))
    FN(int, libusb_get_device_descriptor, (libusb_device*, libusb_device_descriptor*))
    FN(int, libusb_release_interface, (libusb_device_handle*, int))
    FN(int, libusb_attach_kernel_driver, (libusb_device_handle*, int))
#undef FN

    Lib()
    {
        ftdi = dlopen("libftdi1.so.2", RTLD_NOW | RTLD_LOCAL);
        // If libftdi has already brought in this libusb, dlopen returns the same loaded copy, so
        // the device pointers libftdi hands out fit the functions taken from here.
        usb = dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        // A null handle must not reach dlsym, where glibc takes it as a request to search the
        // whole program. The cast takes its type from the member itself, with the reference
        // stripped off.
        auto take = [](void* h, auto& fn, const char* name) {
            fn = h ? reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name)) : nullptr;
        };
// The member name also serves as the symbol name, so the two can't drift apart. A new function
// needs both an FN and a TAKE entry; with FN alone its pointer stays null.
#define TAKE(h, name) take(h, name, #name);
        TAKE(ftdi, ftdi_new) TAKE(ftdi, ftdi_free) TAKE(ftdi, ftdi_usb_find_all)
        TAKE(ftdi, ftdi_list_free) TAKE(ftdi, ftdi_usb_get_strings) TAKE(ftdi, ftdi_usb_open_dev)
        TAKE(ftdi, ftdi_usb_close) TAKE(ftdi, ftdi_tciflush) TAKE(ftdi, ftdi_tcoflush)
        TAKE(ftdi, ftdi_set_baudrate) TAKE(ftdi, ftdi_set_line_property) TAKE(ftdi, ftdi_read_data)
        TAKE(ftdi, ftdi_write_data) TAKE(ftdi, ftdi_set_latency_timer) TAKE(ftdi, ftdi_poll_modem_status)
        TAKE(ftdi, ftdi_read_eeprom) TAKE(ftdi, ftdi_eeprom_decode) TAKE(ftdi, ftdi_eeprom_build)
        TAKE(ftdi, ftdi_write_eeprom) TAKE(ftdi, ftdi_erase_eeprom) TAKE(ftdi, ftdi_get_eeprom_value)
        TAKE(ftdi, ftdi_set_eeprom_value) TAKE(ftdi, ftdi_eeprom_get_strings)
        TAKE(ftdi, ftdi_eeprom_set_strings)
        TAKE(usb, libusb_get_bus_number) TAKE(usb, libusb_get_port_numbers)
        TAKE(usb, libusb_get_device_descriptor) TAKE(usb, libusb_release_interface)
        TAKE(usb, libusb_attach_kernel_driver)
#undef TAKE
    }
    // What listing and opening need.
    bool Usable() const
    {
        // Functions not named here are optional: purge, latency, line status, EEPROM and kernel
        // driver calls. Their callers test the pointer before use, so a new optional function
        // needs such a test too.
        return ftdi_new && ftdi_free && ftdi_usb_find_all && ftdi_list_free && ftdi_usb_get_strings &&
               ftdi_usb_open_dev && ftdi_usb_close && ftdi_set_baudrate && ftdi_set_line_property &&
               ftdi_read_data && ftdi_write_data && libusb_get_bus_number && libusb_get_port_numbers &&
               libusb_get_device_descriptor;
    }
};

const Lib& L()
{
    // Built at the first call, which the language makes safe between threads. A failed load is
    // kept as well, so a library installed later is noticed only after a restart.
    static const Lib lib;   // never unloaded: libusb keeps threads of its own
    return lib;
}

// Bus in the top byte, then the port path, one nibble per hub level.
uint32_t LocationOf(libusb_device* dev)
{
    // Example: bus 3, port 1, then port 4 of a hub gives 0x03000000 + 0x00100000 + 0x00040000 =
    // 0x03140000. An error returns a negative count, so the loop is skipped and only the bus
    // remains.
    uint8_t ports[7] = {};
    int n = L().libusb_get_port_numbers(dev, ports, 7);
    uint32_t id = uint32_t(L().libusb_get_bus_number(dev)) << 24;
    // Six levels fill the lower 24 bits, with shifts from 20 down to 0; a seventh would need a
    // negative shift. Port numbers are capped at 15 so that they can't spill into the neighbouring
    // level.
    for (int i = 0; i < n && i < 6; ++i)
        id |= uint32_t(std::min<uint8_t>(ports[i], 15)) << (20 - 4 * i);
    return id;
}

// The chip maker's device type from the release number of the device.
uint32_t TypeOf(libusb_device* dev)
{
    libusb_device_descriptor d{};
    if (L().libusb_get_device_descriptor(dev, &d) != 0)
        return kFtDeviceUnknown;
    // Only the high byte decides: 0x0600 gives 6 and so type 5. An unlisted release yields the
    // unknown type, and the device is still listed and can be opened.
    switch (d.bcdDevice >> 8) {
    // Without a serial string index the answer is 0, the same as for release 4 below; with one it
    // is 1.
    case 0x02: return d.iSerialNumber == 0 ? 0 : 1;  // BM (AM if the serial string is absent)
    case 0x04: return 0;
    case 0x05: return 4;
    case 0x06: return 5;
    case 0x07: return 6;
    case 0x08: return 7;
    case 0x09: return 8;
    case 0x10: return 9;
    default: return kFtDeviceUnknown;
    }
}

// Frees a search result on every way out of the scope, including early returns. Declare it after
// the context used for the search, so that it is destroyed first and its devices are released
// while that context still exists.
struct DevList {
    ftdi_device_list* head = nullptr;
    ~DevList() { if (head) L().ftdi_list_free(&head); }
};

// A short-lived context for searching. It calls ftdi_new without a test, so Available() must have
// been checked before one is made; c is null if the library could not create it.
struct Ctx {
    ftdi_context* c = L().ftdi_new();
    ~Ctx() { if (c) L().ftdi_free(c); }
};

// An open device. ctl_ puts control requests in order: line settings, status, purge and EEPROM.
// Read and Write don't take it, so a read that is waiting for data holds up neither a write nor a
// status query.
class LibFtdiDevice final : public FtdiDevice {
public:
    // Takes over a context that is already open; the destructor closes and frees it.
    LibFtdiDevice(ftdi_context* c, uint32_t type) : c_(c), type_(type) {}
    ~LibFtdiDevice() override
    {
        // Give the kernel's serial driver its device back (it was detached at opening).
        if (c_->usb_dev && L().libusb_release_interface && L().libusb_attach_kernel_driver) {
            // Must come before the close, as it needs the open handle. The interface is released
            // first because the kernel driver can't attach while it is claimed.
            const int iface = c_->interface;
            L().libusb_release_interface(c_->usb_dev, iface);
            L().libusb_attach_kernel_driver(c_->usb_dev, iface);   // fails harmlessly without one
        }
        L().ftdi_usb_close(c_);
        L().ftdi_free(c_);
    }
    bool SetLine(const FtdiLine& line) override
    {
        ftdi_bits_type bits;
        if (line.dataBits == 8) bits = BITS_8;
        else if (line.dataBits == 7) bits = BITS_7;
        else return false;
        // The numbers are cast straight to the library's enums, so their ranges are checked here:
        // parity 0 to 4 is none, odd, even, mark, space; stop bits 0 to 2 is 1, 1.5, 2. A refused
        // setting has not touched the chip.
        if (line.parity < 0 || line.parity > 4 || line.stopBits < 0 || line.stopBits > 2)
            return false;
        std::lock_guard lk(ctl_);
        if (L().ftdi_set_baudrate(c_, int(line.baudRate)) < 0 ||
            L().ftdi_set_line_property(c_, bits, ftdi_stopbits_type(line.stopBits),
                                       ftdi_parity_type(line.parity)) < 0)
            return false;
        // Remembered only after both requests succeeded.
        line_ = line;
        return true;
    }
    // Returns the last settings SetLine accepted, without asking the chip.
    bool GetLine(FtdiLine& line) override { line = line_; return true; }
    // The sizes are ignored; the context keeps its own buffers.
    bool SetBuffers(uint32_t, uint32_t) override { return true; }
    int Read(uint8_t* buf, int max, int timeoutMs) override
    {
        using clock = std::chrono::steady_clock;
        // A negative timeout counts as 0, which still makes one attempt. Bytes are returned as
        // soon as some arrive, without waiting for max: if 3 arrive after 10 ms of a 50 ms
        // timeout, the call returns 3 then. The deadline is tested only between library reads, so
        // a call can overrun it by the length of one.
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            const auto t0 = clock::now();
            int r = L().ftdi_read_data(c_, buf, max);
            if (r < 0) return -1;
            if (r > 0) return r;
            if (clock::now() >= deadline) return 0;
            // The chip answers every latency period; never spin if it answered at once.
            if (clock::now() - t0 < std::chrono::milliseconds(1))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    int Write(const uint8_t* buf, int count) override
    {
        int r = L().ftdi_write_data(c_, buf, count);
        return r < 0 ? -1 : r;
    }
    bool TakeLineErrors(bool& lineError, bool& lineBreak) override
    {
        // Cleared first, so that both flags are false on every failure return.
        lineError = lineBreak = false;
        if (!L().ftdi_poll_modem_status) return false;
        unsigned short st = 0;
        std::lock_guard lk(ctl_);
        if (L().ftdi_poll_modem_status(c_, &st) < 0) return false;
        // The line status is in the high byte. For example, 0x1800 has framing (0x0800) and break
        // (0x1000) set, so both flags become true, while 0x1000 alone reports only the break.
        lineError = (st & 0x0E00) != 0;     // overrun, parity, framing
        lineBreak = (st & 0x1000) != 0;
        return true;
    }
    bool Purge(bool receive, bool send) override
    {
        std::lock_guard lk(ctl_);
        bool ok = true;
        // ok stands last in each expression so that the second purge still runs when the first
        // failed. A missing library function counts as failure; asking for neither direction
        // succeeds.
        if (receive) ok = L().ftdi_tciflush && L().ftdi_tciflush(c_) == 0 && ok;
        if (send) ok = L().ftdi_tcoflush && L().ftdi_tcoflush(c_) == 0 && ok;
        return ok;
    }
    bool GetDeviceInfo(uint32_t& type, uint32_t& id, std::string& serialNumber,
                       std::string& description) override
    {
        std::lock_guard lk(ctl_);
        // Set before anything can fail, so the type is valid even when the result is false.
        type = type_;
        libusb_device* dev = c_->usb_dev ? libusb_get_device_of(c_) : nullptr;
        if (!dev) return false;
        libusb_device_descriptor d{};
        if (L().libusb_get_device_descriptor(dev, &d) != 0) return false;
        // Vendor in the upper half, product in the lower: 0x0403 and 0x6001 give 0x04036001.
        id = uint32_t(d.idVendor) << 16 | d.idProduct;
        char desc[64] = {}, serial[16] = {};
        if (L().ftdi_usb_get_strings(c_, dev, nullptr, 0, desc, sizeof desc, serial, sizeof serial) < 0)
            return false;
        description = desc;
        serialNumber = serial;
        return true;
    }
    bool ReadEE(TFtProgramData& data) override
    {
        const Lib& l = L();
        if (!l.ftdi_read_eeprom || !l.ftdi_eeprom_decode || !l.ftdi_get_eeprom_value ||
            !l.ftdi_eeprom_get_strings)
            return false;
        std::lock_guard lk(ctl_);
        if (l.ftdi_read_eeprom(c_) < 0 || l.ftdi_eeprom_decode(c_, 0) < 0) return false;
        int v = 0;
        auto get = [&](ftdi_eeprom_value which, int& out) { return l.ftdi_get_eeprom_value(c_, which, &out) == 0; };
        // Only the vendor id is required. Any other value the library can't supply leaves the
        // caller's field as it was, so pass in a structure with sensible contents.
        if (!get(VENDOR_ID, v)) return false;
        data.vendorId = uint16_t(v);
        if (get(PRODUCT_ID, v)) data.productId = uint16_t(v);
        if (get(MAX_POWER, v)) data.maxPower = uint16_t(v);
        if (get(SELF_POWERED, v)) data.selfPowered = v != 0;
        if (get(REMOTE_WAKEUP, v)) data.remoteWakeup = v != 0;
        // The library stores the opposite sense, so it is inverted here and again in ProgramEE.
        if (get(IS_NOT_PNP, v)) data.pnp = v == 0;
        // Taken from the chip type found at opening, not from the EEPROM contents.
        data.rev4 = c_->type == TYPE_BM;
        if (get(IN_IS_ISOCHRONOUS, v)) data.isoIn = v != 0;
        if (get(OUT_IS_ISOCHRONOUS, v)) data.isoOut = v != 0;
        if (get(SUSPEND_PULL_DOWNS, v)) data.pullDownEnable = v != 0;
        if (get(USE_SERIAL, v)) data.serNumEnable = v != 0;
        if (get(USE_USB_VERSION, v)) data.usbVersionEnable = v != 0;
        if (get(USB_VERSION, v)) data.usbVersion = uint16_t(v);
        char mnf[64] = {}, prod[64] = {}, serial[64] = {};
        // A failure here comes after the numeric fields were filled, so on a false result data may
        // be partly overwritten.
        if (l.ftdi_eeprom_get_strings(c_, mnf, sizeof mnf, prod, sizeof prod, serial, sizeof serial) < 0)
            return false;
        data.manufacturer = mnf;
        data.description = prod;
        data.serialNumber = serial;
        return true;
    }
    bool EraseEE() override
    {
        if (!L().ftdi_erase_eeprom) return false;
        std::lock_guard lk(ctl_);
        return L().ftdi_erase_eeprom(c_) == 0;
    }
    bool ProgramEE(const TFtProgramData& data) override
    {
        const Lib& l = L();
        // Tested before any work starts. The chip is written only by the last call, so a failure
        // in reading, decoding, setting strings or building leaves its EEPROM unchanged.
        if (!l.ftdi_read_eeprom || !l.ftdi_eeprom_decode || !l.ftdi_set_eeprom_value ||
            !l.ftdi_eeprom_set_strings || !l.ftdi_eeprom_build || !l.ftdi_write_eeprom)
            return false;
        std::lock_guard lk(ctl_);
        // Start from what the chip holds, so that settings not named here stay as they are.
        if (l.ftdi_read_eeprom(c_) < 0 || l.ftdi_eeprom_decode(c_, 0) < 0) return false;
        if (l.ftdi_eeprom_set_strings(c_, data.manufacturer.c_str(), data.description.c_str(),
                                      data.serialNumber.c_str()) < 0)
            return false;
        l.ftdi_set_eeprom_value(c_, VENDOR_ID, data.vendorId);
        l.ftdi_set_eeprom_value(c_, PRODUCT_ID, data.productId);
        l.ftdi_set_eeprom_value(c_, MAX_POWER, data.maxPower);
        l.ftdi_set_eeprom_value(c_, SELF_POWERED, data.selfPowered);
        l.ftdi_set_eeprom_value(c_, REMOTE_WAKEUP, data.remoteWakeup);
        l.ftdi_set_eeprom_value(c_, IS_NOT_PNP, !data.pnp);
        l.ftdi_set_eeprom_value(c_, IN_IS_ISOCHRONOUS, data.isoIn);
        l.ftdi_set_eeprom_value(c_, OUT_IS_ISOCHRONOUS, data.isoOut);
        l.ftdi_set_eeprom_value(c_, SUSPEND_PULL_DOWNS, data.pullDownEnable);
        l.ftdi_set_eeprom_value(c_, USE_SERIAL, data.serNumEnable);
        l.ftdi_set_eeprom_value(c_, USE_USB_VERSION, data.usbVersionEnable);
        l.ftdi_set_eeprom_value(c_, USB_VERSION, data.usbVersion);
        // Rev4 chooses between the BM and the older AM layout of the first chip
        // generation; the library builds the layout of the chip type it holds, so that
        // type is set for the build only (later chips have a layout of their own).
        const ftdi_chip_type chip = c_->type;
        if (chip == TYPE_AM || chip == TYPE_BM) c_->type = data.rev4 ? TYPE_BM : TYPE_AM;
        const bool built = l.ftdi_eeprom_build(c_) >= 0;
        // Restored whether or not the build worked, and before writing, because other library
        // calls also go by this type. A BM chip with rev4 off is thus built as AM but written as
        // BM.
        c_->type = chip;
        return built && l.ftdi_write_eeprom(c_) == 0;
    }

private:
    static libusb_device* libusb_get_device_of(ftdi_context* c);
    ftdi_context* c_;
    uint32_t type_;
    FtdiLine line_;
    std::mutex ctl_;
};

libusb_device* LibFtdiDevice::libusb_get_device_of(ftdi_context* c)
{
    using Fn = libusb_device* (*)(libusb_device_handle*);
    // Looked up once, outside the Lib table, so its absence disables only GetDeviceInfo. The
    // caller must make sure that usb_dev is not null.
    static Fn fn = L().usb ? reinterpret_cast<Fn>(dlsym(L().usb, "libusb_get_device")) : nullptr;
    return fn ? fn(c->usb_dev) : nullptr;
}

// listMutex_ covers searching and opening only. The handlers, watcher and timer have no lock, so
// adding and removing handlers belongs on the one thread whose event loop runs the watcher.
class LibFtdiBackend final : public FtdiBackend {
public:
    explicit LibFtdiBackend(std::vector<uint16_t> pids) : pids_(std::move(pids)) {}
    // The timer has the watcher as its parent and is deleted with it.
    ~LibFtdiBackend() override { delete watcher_; }

    bool Available() const override { return L().Usable(); }

    bool List(std::vector<FtdiNode>& nodes) override
    {
        nodes.clear();
        if (!Available()) return false;
        // Reading the strings opens each device for a moment, so a listing and an Open must not
        // overlap.
        std::lock_guard lk(listMutex_);
        Ctx ctx;
        if (!ctx.c) return false;
        for (uint16_t pid : pids_) {
            DevList list;
            // Ends the whole listing; nodes may then already hold devices of earlier product ids,
            // so ignore them on a false result.
            if (L().ftdi_usb_find_all(ctx.c, &list.head, kFtdiVendorId, pid) < 0)
                return false;
            for (ftdi_device_list* p = list.head; p; p = p->next) {
                // Longer texts are cut to 63 and 15 characters.
                char desc[64] = {}, serial[16] = {};
                // Needs read access to the device node; a device we may not use is left out.
                if (L().ftdi_usb_get_strings(ctx.c, p->dev, nullptr, 0, desc, sizeof desc, serial,
                                             sizeof serial) < 0)
                    continue;
                FtdiNode n;
                n.locationId = LocationOf(p->dev);
                n.type = TypeOf(p->dev);
                n.description = desc;
                n.serialNumber = serial;
                nodes.push_back(std::move(n));
            }
        }
        return true;
    }

    std::unique_ptr<FtdiDevice> Open(uint32_t locationId) override
    {
        if (!Available() || locationId == 0) return nullptr;
        std::lock_guard lk(listMutex_);
        Ctx find;
        if (!find.c) return nullptr;
        for (uint16_t pid : pids_) {
            DevList list;
            // Unlike List, a failed search for one product id goes on to the next, as the wanted
            // device may still be found there.
            if (L().ftdi_usb_find_all(find.c, &list.head, kFtdiVendorId, pid) < 0) continue;
            for (ftdi_device_list* p = list.head; p; p = p->next) {
                // The search is made afresh, so the number stands for a port: whichever matching
                // device is plugged in there now gets opened.
                if (LocationOf(p->dev) != locationId) continue;
                ftdi_context* c = L().ftdi_new();
                if (!c) return nullptr;
                // Has to be set before opening, since that is when the library detaches the kernel
                // driver.
                c->module_detach_mode = AUTO_DETACH_SIO_MODULE;   // given back on closing
                if (L().ftdi_usb_open_dev(c, p->dev) < 0) {
                    L().ftdi_free(c);
                    return nullptr;
                }
                // Milliseconds for each USB transfer. The short read limit lets Read get back to
                // its deadline test even if the chip stays silent.
                c->usb_read_timeout = 100;
                c->usb_write_timeout = 2000;
                // The chip holds back a small amount of data for this many milliseconds; 4 instead
                // of the usual 16 brings short answers sooner. Failure is ignored, as it costs
                // only speed.
                if (L().ftdi_set_latency_timer) L().ftdi_set_latency_timer(c, 4);
                return std::make_unique<LibFtdiDevice>(c, TypeOf(p->dev));
            }
        }
        return nullptr;
    }

    int AddChangeHandler(std::function<void()> handler) override
    {
        // Ids start at 1 and are not reused after removal. The first handler also creates the
        // watcher, so a program that registers none watches nothing.
        int id = ++lastId_;
        handlers_[id] = std::move(handler);
        if (!watcher_) {
            watcher_ = new QFileSystemWatcher;
            debounce_ = new plat::PreciseTimer(watcher_);
            debounce_->setSingleShot(true);
            // Each change restarts the wait, so a burst leads to one round of calls: changes at 0,
            // 100 and 250 ms are reported at about 550 ms.
            debounce_->setInterval(300);   // let the device nodes settle
            QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, debounce_,
                             [this] { debounce_->start(); });
            QObject::connect(debounce_, &QTimer::timeout, watcher_, [this] {
                // Plugging in may have created a new bus folder; it is added before the handlers
                // run, so later changes inside it are seen.
                WatchBusFolders();
                // The copy fixes who is called in this round: a handler added meanwhile waits for
                // the next change.
                auto copy = handlers_;
                for (auto& [k, h] : copy) if (h) h();
            });
            WatchBusFolders();
        }
        return id;
    }
    void RemoveChangeHandler(int id) override
    {
        handlers_.erase(id);
        if (handlers_.empty()) {
            delete watcher_;
            watcher_ = nullptr;
            debounce_ = nullptr;
        }
    }

private:
    // The watcher doesn't look into subfolders, so each bus folder needs its own entry, while the
    // top folder reveals new buses. Only missing paths are added, so repeated calls do no harm.
    void WatchBusFolders()
    {
        const QString top = "/dev/bus/usb";
        QStringList want{top};
        for (const QString& b : QDir(top).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            want << top + "/" + b;
        const QStringList have = watcher_->directories();
        for (const QString& w : want)
            if (!have.contains(w) && QDir(w).exists()) watcher_->addPath(w);
    }

    std::vector<uint16_t> pids_;
    std::mutex listMutex_;
    std::map<int, std::function<void()>> handlers_;
    int lastId_ = 0;
    // Not null exactly while at least one handler is registered.
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* debounce_ = nullptr;
};

// Guards the pointer below, not the work done through the backend.
std::mutex gBackendMutex;
std::shared_ptr<FtdiBackend> gBackend;

} // namespace

std::shared_ptr<FtdiBackend> MakeLibFtdiBackend(std::vector<uint16_t> productIds)
{
    return std::make_shared<LibFtdiBackend>(std::move(productIds));
}

std::shared_ptr<FtdiBackend> CurrentFtdiBackend()
{
    std::lock_guard lk(gBackendMutex);
    // The settings are read only when a backend is built, so a changed id list has no effect on
    // the current one. Callers get shared ownership, and a backend that is replaced lives on until
    // they let go of it.
    if (!gBackend) {
        // The product ids of the meters: settings value "UsbProductIds" of the USB key.
        const plat::RegKey key(plat::TavorixKey(QStringLiteral("USB")));
        gBackend = MakeLibFtdiBackend(ParseUsbProductIds(key.String(QStringLiteral("UsbProductIds")).toStdString()));
    }
    return gBackend;
}

// Passing null drops the current backend, and the next CurrentFtdiBackend call builds a new one
// from the settings.
void SetFtdiBackend(std::shared_ptr<FtdiBackend> backend)
{
    std::lock_guard lk(gBackendMutex);
    gBackend = std::move(backend);
}

} // namespace meterlink
