# A call to an internal helper per byte (stdcall, enter/leave, ret 8):
# b = b - ((s >> 16) & 0xFF); s = s * 1103515245 + 12345.
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov edi, [esp+12]
    mov ebx, [edi]
    test ecx, ecx
    jz done
next:
    push ecx
    movzx eax, byte ptr [esi]
    push ebx
    push eax
    call mix
    mov [esi], al
    mov ebx, edx
    pop ecx
    inc esi
    dec ecx
    jnz next
done:
    mov [edi], ebx
    ret
mix:
    enter 4, 0
    mov eax, [ebp+8]
    mov edx, [ebp+12]
    mov [ebp-4], edx
    imul edx, edx, 1103515245
    add edx, 12345
    mov ecx, [ebp-4]
    shr ecx, 16
    sub al, cl
    leave
    ret 8
