# Tail of the flag harness: registers and flags back into the data buffer.
.intel_syntax noprefix
.text
    pushfd
    pop dword ptr [esi+16]
    mov [esi], eax
    mov [esi+4], ebx
    mov [esi+8], ecx
    mov [esi+12], edx
    ret
