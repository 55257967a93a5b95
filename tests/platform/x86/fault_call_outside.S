# Calls an address outside the routine.
.intel_syntax noprefix
.text
    mov eax, 0x77E10000
    call eax
    ret
