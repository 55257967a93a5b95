# Delays the stream by one byte: a backward rep movsb (DF set) moves the bytes up by one, the state's
# low byte comes in first and the last byte goes into the state.
.intel_syntax noprefix
.text
    mov edx, [esp+4]
    mov ecx, [esp+8]
    mov ebx, [esp+12]
    test ecx, ecx
    jz 1f
    movzx eax, byte ptr [edx + ecx - 1]
    lea esi, [edx + ecx - 2]
    lea edi, [edx + ecx - 1]
    dec ecx
    std
    rep movsb
    cld
    xchg al, [ebx]
    mov [edx], al
1:  ret
