# Scenarios run inside a QEMU guest with a real kernel and udevd
# (scripts/usb-guest/run.sh): one test per group, each group one boot. A test
# is skipped where QEMU, busybox-static or the kernel package cannot be had.
#   ctest -L usb-guest            all groups
#   ctest -R usb_guest.basic -V   one group, with the guest's verdicts

set(CVKEYS_USB_GUEST_CACHE "$ENV{CVKEYS_USB_GUEST_CACHE}" CACHE PATH
  "Where the guest's kernel and initramfs are kept (default: in the build folder)")
set(CVKEYS_USB_GUEST_DEVICE "" CACHE STRING
  "Command of the program that presents simulated devices over USB/IP inside the guest")

set(_cvk_usb_guest_cache "${CVKEYS_USB_GUEST_CACHE}")
if(NOT _cvk_usb_guest_cache)
  set(_cvk_usb_guest_cache "${PROJECT_BINARY_DIR}/usb-guest-cache")
endif()
set(_cvk_usb_guest_device "${CVKEYS_USB_GUEST_DEVICE}")
# The simulator's USB/IP device program, when the build has it.
if(NOT _cvk_usb_guest_device AND TARGET cvkeys-usbip)
  set(_cvk_usb_guest_device "$<TARGET_FILE:cvkeys-usbip>")
endif()

# What the udev monitor alone hears, for the hotplug scenario.
if(NOT WIN32)
  add_executable(cvkeys-hotplug-probe ${CMAKE_CURRENT_LIST_DIR}/hotplug_probe.cpp)
  target_link_libraries(cvkeys-hotplug-probe PRIVATE cvk_os cvk_warnings)
  set_target_properties(cvkeys-hotplug-probe PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/usb-guest)
endif()

# cvk_usb_guest_group(GROUP SCENARIO...): the scenarios
# tests/usb-guest/scenarios/SCENARIO.sh, one after the other in one boot.
function(cvk_usb_guest_group group)
  list(LENGTH ARGN _count)
  add_test(NAME usb_guest.${group}
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/usb-guest/run.sh
      --build-dir ${PROJECT_BINARY_DIR}
      --out ${CMAKE_CURRENT_BINARY_DIR}/usb-guest/${group}
      --cache ${_cvk_usb_guest_cache}
      --device "${_cvk_usb_guest_device}"
      ${ARGN})
  # The guest emulates two processors; the first run also fetches the kernel.
  math(EXPR _timeout "240 + 170 * ${_count}")
  set_tests_properties(usb_guest.${group} PROPERTIES
    LABELS usb-guest SKIP_RETURN_CODE 77 PROCESSORS 2 TIMEOUT ${_timeout})
endfunction()

cvk_usb_guest_group(basic no-device non-root-permission rule-tags-the-pad rule-gives-access)
# The real backends (hidapi over hidraw, libusb) against every model, compared
# with the same steps in process.
cvk_usb_guest_group(backends list-every-model receiver-paired apply-transcript late-answer)
# Devices coming and going while the tool (or the window, offscreen) works.
cvk_usb_guest_group(plug-cycles hotplug-events deploy-plug-cycles unplug-mid-write firmware-update
  window-profile)

# The rig's scripts and the scenarios, through shellcheck where it is
# installed.
add_test(NAME usb_guest.scripts_pass_shellcheck
  COMMAND sh -c "command -v shellcheck >/dev/null || { echo 'shellcheck not found'; exit 77; }
    shellcheck -x scripts/usb-guest/*.sh tests/usb-guest/scenarios/*.sh && shellcheck -s sh scripts/usb-guest/init"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(usb_guest.scripts_pass_shellcheck PROPERTIES LABELS usb-guest SKIP_RETURN_CODE 77)
