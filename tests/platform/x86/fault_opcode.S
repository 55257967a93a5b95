# An instruction outside the interpreted set.
.intel_syntax noprefix
.text
    nop
    cpuid
    ret
