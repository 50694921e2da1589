# SPDX-License-Identifier: MIT
# Sourced by the scripts that run DOSBox headless for a test.
#
# dosbox_conf_devices prints the part of a DOSBox configuration every such
# run shares: the fastest CPU DOSBox gives, and no sound, MIDI, joystick,
# serial port or network, so that a run touches no device of the host and
# waits on none.
dosbox_conf_devices() {
  cat <<'EOF'
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
EOF
}
