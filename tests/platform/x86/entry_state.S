# Writes what the routine finds on entry into the data buffer (44 bytes): eax, ebx, ecx, eflags,
# esi, ebp, esp, [esp], [esp+8], [esp+12], [esp+4].
.intel_syntax noprefix
.text
    pushfd
    pop edx
    mov edi, [esp+4]
    mov [edi], eax
    mov [edi+4], ebx
    mov [edi+8], ecx
    mov [edi+12], edx
    mov [edi+16], esi
    mov [edi+20], ebp
    mov [edi+24], esp
    mov eax, [esp]
    mov [edi+28], eax
    mov eax, [esp+8]
    mov [edi+32], eax
    mov eax, [esp+12]
    mov [edi+36], eax
    mov eax, [esp+4]
    mov [edi+40], eax
    ret
