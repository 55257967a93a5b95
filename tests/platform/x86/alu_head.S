# Head of the flag harness: registers and flags from the data buffer {eax, ebx, ecx, edx, eflags}.
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov eax, [esi]
    mov ebx, [esi+4]
    mov ecx, [esi+8]
    mov edx, [esi+12]
    push dword ptr [esi+16]
    popfd
