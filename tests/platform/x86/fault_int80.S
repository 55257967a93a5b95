# A system call.
.intel_syntax noprefix
.text
    mov eax, 4
    int 0x80
    ret
